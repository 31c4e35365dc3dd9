<?xml version="1.0" encoding="UTF-8"?>
<!-- The form of a site's name, port and group. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<!-- No maxlength on a name: a browser would cut a longer one without a word; the server refuses a name beyond 200 characters and says why. -->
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
<h1>Dados básicos do site <xsl:value-of select="Orvo/Basic/Name"/></h1>
<p class="tabs">
<a href="orvoConfigView.xml?Id={Orvo/Basic/Id}">Site</a>
<a href="orvoConfigBasicEdit.xml?Id={Orvo/Basic/Id}"><img src="img/basicConfig.png" alt=""/> Dados básicos</a>
<a href="orvoConfigComEdit.xml?Id={Orvo/Basic/Id}"><img src="img/connectConfig.png" alt=""/> Conexão com a central</a>
<a href="orvoConfigAppEdit.xml?Id={Orvo/Basic/Id}"><img src="img/appConfig.png" alt=""/> Portas das aplicações</a>
</p>
<xsl:choose>
<xsl:when test="Orvo/Ok = 'Ok'"><p id="Ok">Gravado.</p><p><a href="{Orvo/Redirect}">Continuar</a></p></xsl:when>
<xsl:otherwise>
<xsl:if test="Orvo/Errors = 601"><p class="error" id="Errors"><xsl:choose><xsl:when test="Orvo/ErrorText"><xsl:value-of select="Orvo/ErrorText"/></xsl:when><xsl:otherwise>Dados recusados: a porta é um número diferente de 0 e o nome não pode conter \ / : " nem ser . ou ..</xsl:otherwise></xsl:choose></p></xsl:if>
<form method="post" action="orvoConfigBasicEdit.xml">
<input type="hidden" name="Id" value="{Orvo/Basic/Id}"/>
<table class="form">
<tr><td>Identificador</td><td><xsl:value-of select="Orvo/Basic/Id"/></td></tr>
<!-- A refused form comes back with what was typed (Typed); the heading names the site as stored. -->
<tr><td>Nome</td><td><input type="text" name="Name" id="Name"><xsl:attribute name="value"><xsl:choose><xsl:when test="Orvo/Typed"><xsl:value-of select="Orvo/Typed/Name"/></xsl:when><xsl:otherwise><xsl:value-of select="Orvo/Basic/Name"/></xsl:otherwise></xsl:choose></xsl:attribute></input><br/><small class="hint" id="NameHint">1 a 200 caracteres</small></td></tr>
<tr><td>Porta XML-RPC do console</td><td><input type="text" name="RpcPort" id="RpcPort" maxlength="5"><xsl:attribute name="value"><xsl:choose><xsl:when test="Orvo/Typed"><xsl:value-of select="Orvo/Typed/RpcPort"/></xsl:when><xsl:otherwise><xsl:value-of select="Orvo/Basic/RpcPort"/></xsl:otherwise></xsl:choose></xsl:attribute></input></td></tr>
<tr><td>Grupo</td><td><select name="Grupo" id="Grupo">
<xsl:for-each select="Orvo/Grupos/Grupo">
<option value="{Id}"><xsl:if test="GroupSelected"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="Nome"/></option>
</xsl:for-each>
</select></td></tr>
</table>
<p id="WhenStopped">O nome e a porta só mudam com o console do site parado (pare-o antes de gravá-los); o grupo muda a qualquer momento.</p>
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
