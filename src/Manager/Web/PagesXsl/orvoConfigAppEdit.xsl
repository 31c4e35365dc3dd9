<?xml version="1.0" encoding="UTF-8"?>
<!-- The form of the TCP ports of a site's applications. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Orvo/Redirect"><meta http-equiv="refresh" content="0; url={Orvo/Redirect}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Portas das aplicações do site <xsl:value-of select="Orvo/Basic/Name"/></h1>
<p class="tabs">
<a href="orvoConfigView.xml?Id={Orvo/Basic/Id}">Site</a>
<a href="orvoConfigBasicEdit.xml?Id={Orvo/Basic/Id}"><img src="img/basicConfig.png" alt=""/> Dados básicos</a>
<a href="orvoConfigComEdit.xml?Id={Orvo/Basic/Id}"><img src="img/connectConfig.png" alt=""/> Conexão com a central</a>
<a href="orvoConfigAppEdit.xml?Id={Orvo/Basic/Id}"><img src="img/appConfig.png" alt=""/> Portas das aplicações</a>
</p>
<xsl:choose>
<xsl:when test="Orvo/Ok = 'Ok'"><p id="Ok">Gravado.</p><p><a href="{Orvo/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Orvo/Error != 0"><p class="error" id="Error">Não foi possível ler a configuração do console (ele está rodando?).</p></xsl:when>
<xsl:otherwise>
<xsl:if test="Orvo/Errors = 601"><p class="error" id="Errors"><xsl:choose><xsl:when test="Orvo/ErrorText"><xsl:value-of select="Orvo/ErrorText"/></xsl:when><xsl:otherwise>Uma porta foi recusada ou o console não respondeu; as anteriores foram gravadas.</xsl:otherwise></xsl:choose></p></xsl:if>
<form method="post" action="orvoConfigAppEdit.xml">
<input type="hidden" name="Id" value="{Orvo/Basic/Id}"/>
<table class="form">
<xsl:for-each select="Orvo/Aplicacoes/*">
<!-- The manager tool's field is read as portMan. -->
<xsl:variable name="field"><xsl:choose><xsl:when test="PortId = 'portGer'">portMan</xsl:when><xsl:otherwise><xsl:value-of select="PortId"/></xsl:otherwise></xsl:choose></xsl:variable>
<tr><td><xsl:value-of select="Name"/></td><td><input type="text" name="{$field}" id="{$field}" value="{Port}" maxlength="5"/></td></tr>
</xsl:for-each>
</table>
<input type="submit" class="button" name="btn_save" id="btn_save" value="Gravar"/>
</form>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
