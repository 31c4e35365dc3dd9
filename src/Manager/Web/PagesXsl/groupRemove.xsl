<?xml version="1.0" encoding="UTF-8"?>
<!-- Removing a group. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Config/Redirect and Config/Ok = 'Ok'"><meta http-equiv="refresh" content="0; url={Config/Redirect}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Remover grupo</h1>
<xsl:choose>
<xsl:when test="Config/Ok = 'Ok'"><p id="Ok">Gravado.</p><p><a href="{Config/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Config/Errors = 100"><p class="error" id="Errors">O grupo tem sites e não foi removido.</p><p><a href="{Config/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Config/Errors = 200"><p class="error" id="Errors">Grupo inexistente.</p><p><a href="{Config/Redirect}">Continuar</a></p></xsl:when>
<xsl:when test="Config/Errors = 300"><p class="error" id="Errors">O arquivo de configuração não pôde ser gravado: o grupo não foi removido.</p><p><a href="{Config/Redirect}">Continuar</a></p></xsl:when>
<xsl:otherwise>
<p>Remover o grupo <b><xsl:value-of select="Config/EditName"/></b>?</p>
<form method="post" action="groupRemove.xml">
<input type="hidden" name="Id" value="{Config/EditId}"/>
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
