<?xml version="1.0" encoding="UTF-8"?>
<!-- Removing a site: the question, then back to the index. -->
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
<xsl:if test="Orvo/Wait"><meta http-equiv="refresh"><xsl:attribute name="content"><xsl:choose><xsl:when test="Orvo/RefreshMs"><xsl:value-of select="Orvo/RefreshMs div 1000"/></xsl:when><xsl:otherwise>1</xsl:otherwise></xsl:choose>; url=<xsl:value-of select="Orvo/Wait"/></xsl:attribute></meta></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Remover site</h1>
<xsl:choose>
<xsl:when test="Orvo/Ok = 'Ok'"><p id="Ok">Site removido.</p><p><a href="{Orvo/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Orvo/Wait"><p id="Wait">Removendo o site <b><xsl:value-of select="Orvo/Basic/Name"/></b>: o seu console é parado primeiro.</p></xsl:when>
<xsl:otherwise>
<table class="form">
<tr><td>Identificador</td><td id="Id"><xsl:value-of select="Orvo/Basic/Id"/></td></tr>
<tr><td>Nome</td><td id="Name"><xsl:value-of select="Orvo/Basic/Name"/></td></tr>
<tr><td>Porta XML-RPC</td><td id="RpcPort"><xsl:value-of select="Orvo/Basic/RpcPort"/></td></tr>
</table>
<p>O site e o seu diretório serão removidos. Se o console do site estiver rodando, ele é parado antes; se não parar em 10 s, o site não é removido.</p>
<form method="post" action="removeOrvo.xml">
<input type="hidden" name="Id" value="{Orvo/Basic/Id}"/>
<input type="submit" class="button" name="btn_remove" id="btn_remove" value="Remover"/>
</form>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
